# Writes the deck again into WORK and compares it with the committed files
# in SOURCE: they must be the generator's output, byte for byte.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GENERATOR} ${WORK}/deck.txt ${WORK}/expected.csv ${WORK}/lines.csv
                RESULT_VARIABLE status OUTPUT_VARIABLE report)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_conformance_deck failed (${status}):\n${report}")
endif()
foreach(name deck.txt expected.csv lines.csv)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE}/${name} ${WORK}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "conformance/${name} is not what make_conformance_deck writes now "
                        "(regenerate it: cmake --build <build> --target conformance):\n${report}")
  endif()
endforeach()
