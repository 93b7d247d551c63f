# A list of files handed over in a memory block (packed file records).
montaq_fuzz(fsspec_block SOURCES ${CMAKE_CURRENT_LIST_DIR}/FSSpecBlockFuzz.cpp DEPS foundation)
