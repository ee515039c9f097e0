# ltcgroup_reader: ltcgroup's inputs and the text of its rows, without the
# program around it, over the public interface and the formatting module.
# Whoever links it links a grouper library too.
find_package(fmt REQUIRED)
add_library(ltcgroup_reader STATIC
  ${PROJECT_SOURCE_DIR}/cli/input.cpp
  ${PROJECT_SOURCE_DIR}/cli/rows.cpp
  ${PROJECT_SOURCE_DIR}/cli/texts.cpp)
target_include_directories(ltcgroup_reader PUBLIC ${PROJECT_SOURCE_DIR}/cli ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(ltcgroup_reader PUBLIC ltcgrouper_format fmt::fmt)
