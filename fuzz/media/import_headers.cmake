# The project import's still-image test, WAVE and AIFF header readers and
# the judge of files that did not open.
montaq_fuzz(import_headers SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportHeadersFuzz.cpp DEPS editing)
