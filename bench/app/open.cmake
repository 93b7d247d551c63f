# Opening a large project to its first painted window (OpenBench.cpp).
montaq_bench(bench_app_open ${CMAKE_CURRENT_LIST_DIR}/OpenBench.cpp)
target_link_libraries(bench_app_open PRIVATE app montaq_startup)
target_compile_definitions(bench_app_open PRIVATE MQ_APP_DIR="${MONTAQ_APP_DIR}")
if(TARGET montaq_resources)
  add_dependencies(bench_app_open montaq_resources)
endif()
