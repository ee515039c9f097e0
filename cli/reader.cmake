# ltcgroup_reader: ltcgroup's inputs and the text of its rows, without the
# program around it.  Whoever links it links a grouper library too.
# The Korean table's hints come from ltc_rule_hint, in libraries that have it.
function(ltcgroup_hint_definition target)
  file(STRINGS ${PROJECT_SOURCE_DIR}/include/ltcgrouper.h has_hint REGEX "ltc_rule_hint")
  if(has_hint)
    target_compile_definitions(${target} PRIVATE LTCGROUP_HAS_RULE_HINT)
  endif()
endfunction()

find_package(fmt REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
add_library(ltcgroup_reader STATIC
  ${PROJECT_SOURCE_DIR}/cli/input.cpp
  ${PROJECT_SOURCE_DIR}/cli/rows.cpp
  ${PROJECT_SOURCE_DIR}/cli/texts.cpp)
target_include_directories(ltcgroup_reader PUBLIC ${PROJECT_SOURCE_DIR}/cli ${PROJECT_SOURCE_DIR}/batch
                           ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(ltcgroup_reader PUBLIC fmt::fmt nlohmann_json::nlohmann_json)
ltcgroup_hint_definition(ltcgroup_reader)
