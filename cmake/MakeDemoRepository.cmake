# Builds the demo repository: the descriptions and update files of examples/repository, and one
# ZIP archive per package folder of examples/packages/<kind>/<archive name>/.
# cmake -DEXAMPLES=<examples folder> -DTARGET=<repository to make>
#       [-DSETUP_PROGRAM=<program> -DOVERLAY=<folder>] -P MakeDemoRepository.cmake
# For a machine that runs real programs (Windows), SETUP_PROGRAM replaces every package's
# setup.exe, and the files of OVERLAY/<kind>/<archive name>/ are added to that package.
file(REMOVE_RECURSE ${TARGET})
file(COPY ${EXAMPLES}/repository/ DESTINATION ${TARGET})
set(work ${TARGET}.packages)
file(REMOVE_RECURSE ${work})
file(GLOB kinds LIST_DIRECTORIES true ${EXAMPLES}/packages/*)
foreach(kind_dir ${kinds})
  get_filename_component(kind ${kind_dir} NAME)
  file(GLOB packages LIST_DIRECTORIES true ${kind_dir}/*)
  foreach(package_dir ${packages})
    get_filename_component(package ${package_dir} NAME)
    if(SETUP_PROGRAM OR OVERLAY)
      file(COPY ${package_dir} DESTINATION ${work}/${kind})
      set(package_dir ${work}/${kind}/${package})
      if(SETUP_PROGRAM AND EXISTS ${package_dir}/setup.exe)
        file(COPY_FILE ${SETUP_PROGRAM} ${package_dir}/setup.exe)
      endif()
      if(OVERLAY AND IS_DIRECTORY ${OVERLAY}/${kind}/${package})
        file(COPY ${OVERLAY}/${kind}/${package}/ DESTINATION ${package_dir})
      endif()
    endif()
    file(GLOB_RECURSE files RELATIVE ${package_dir} ${package_dir}/*)
    list(SORT files)
    file(MAKE_DIRECTORY ${TARGET}/${kind})
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E tar cf ${TARGET}/${kind}/${package}.zip --format=zip
              --mtime=2026-01-01 -- ${files}
      WORKING_DIRECTORY ${package_dir}
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "cannot make ${kind}/${package}.zip")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${work})
