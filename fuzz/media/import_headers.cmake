# The project import's still-image test and WAVE header reader.
montaq_fuzz(import_headers SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportHeadersFuzz.cpp DEPS editing)
