# The pixel services driven with every size, rectangle, offset, mode,
# channel and level a plug-in can pass, on small maps of every format.
montaq_fuzz(pixel_services SOURCES ${CMAKE_CURRENT_LIST_DIR}/PixelServicesFuzz.cpp DEPS media)
