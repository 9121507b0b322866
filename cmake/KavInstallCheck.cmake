# cmake -DBUILD=<build> -DPREFIX=<dir> -DSOURCE=<source> -P KavInstallCheck.cmake
# Installs the build into an empty prefix and runs the programs from there, with nothing pointing
# back into the build: kavdb builds a small demo database from the installed definitions through
# the installed client library, and TqlSql runs the demo script on it.
foreach(v BUILD PREFIX SOURCE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "KavInstallCheck needs -D${v}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})

function(run what expected_status)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=KAV_DBCLI --unset=KAV_SCHEMA_DIR
                          --unset=LD_LIBRARY_PATH KAV_DATA_DIR=${PREFIX}/data
                          KAV_REGISTRY=${PREFIX}/registry.reg ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                  INPUT_FILE ${PREFIX}/password)
  if(NOT status STREQUAL expected_status)
    message(FATAL_ERROR "${what}: status ${status}, expected ${expected_status}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()
file(WRITE ${PREFIX}/password "Install1\n")

run("kavdb help" 0 ${PREFIX}/bin/kavdb help)
if(NOT out MATCHES "Usage: kavdb")
  message(FATAL_ERROR "kavdb help printed no usage:\n${out}")
endif()
run("TqlSql without arguments" 1 ${PREFIX}/bin/TqlSql)
run("kavdb demo" 0 ${PREFIX}/bin/kavdb demo --certificates 20 --password-stdin)
run("TqlSql on the demo database" 0 ${PREFIX}/bin/TqlSql DEMO/Install1@VIMORKA
    @${SOURCE}/scripts/demo.sql)
if(NOT out MATCHES "create table PARTNERTIPUS\\(")
  message(FATAL_ERROR "TqlSql did not run the demo script:\n${out}")
endif()
