# The test filters the rendered projects go through: "Fade" (pictures, a
# key-framed level) and "Tone" (sound).
montaq_add_plugin(fx_fade KIND test OUTPUT "Fade/Fade.mfx"
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fade/Fade.cpp RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fade/fade.rc)
montaq_add_plugin(fx_tone KIND test OUTPUT "Tone/Tone.mfx"
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tone/Tone.cpp RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tone/tone.rc)
if(TARGET media_tests)
  add_dependencies(media_tests fx_fade fx_tone)
  montaq_built_files(media_tests MQ_FADE=fx_fade MQ_TONE=fx_tone)
endif()
