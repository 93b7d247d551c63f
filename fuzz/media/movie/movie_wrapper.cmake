# The movie wrapper over a movie kept as bytes (a project's movie record):
# binding it and every question the model asks of it.
montaq_fuzz(movie_wrapper SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieWrapperFuzz.cpp DEPS media)
