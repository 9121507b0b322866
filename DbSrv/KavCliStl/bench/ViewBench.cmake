# The view benchmark: in the store-table benchmark's program, against plain SQLite on the demo's
# service file.
find_package(SQLite3 REQUIRED)
target_sources(kavclistl_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ViewBench.cpp)
target_link_libraries(kavclistl_bench PRIVATE SQLite::SQLite3)
