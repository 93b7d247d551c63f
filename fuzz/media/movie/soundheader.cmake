montaq_fuzz(sound_header SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoundHeaderFuzz.cpp DEPS media)
