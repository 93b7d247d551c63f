montaq_fuzz(pixel_service_sizes SOURCES ${CMAKE_CURRENT_LIST_DIR}/PixelServiceSizesFuzz.cpp
  DEPS media)
