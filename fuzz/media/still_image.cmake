# The project import's still-image test over a file's first bytes.
montaq_fuzz(still_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/StillImageFuzz.cpp DEPS editing)
