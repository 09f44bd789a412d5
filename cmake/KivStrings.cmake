# The string tables (app/resources/strings/*.json) become typed getters of AppStrings at build
# time; the generated code lives in the build tree only.
function(kiv_add_string_tables target)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(tables_dir ${CMAKE_SOURCE_DIR}/app/resources/strings)
  file(GLOB tables CONFIGURE_DEPENDS ${tables_dir}/*.json)
  set(out_root ${CMAKE_BINARY_DIR}/generated)
  set(out ${out_root}/kiv_strings)
  set(outputs ${out}/app_strings_entries.inc ${out}/app_strings_probes.inc)
  foreach(table IN LISTS tables)
    get_filename_component(area ${table} NAME_WE)
    list(APPEND outputs ${out}/app_strings_${area}.cpp)
  endforeach()
  # The generator rewrites only the files whose content changes, so an edit to one table
  # recompiles that table alone; the stamp tells the build when the generator last ran.
  add_custom_command(
    OUTPUT ${out}/tables.stamp
    BYPRODUCTS ${outputs}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/gen_strings.py ${out_root} ${tables}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}/tables.stamp
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_strings.py ${tables}
    COMMENT "Generating the string tables"
    VERBATIM)
  add_custom_target(${target}_string_tables DEPENDS ${out}/tables.stamp)
  add_dependencies(${target} ${target}_string_tables)
  target_sources(${target} PRIVATE ${outputs})
  # The generated sources need only QString: the library's precompiled header would cost more
  # to load than they take to compile.
  set_source_files_properties(${outputs} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOGEN ON)
  target_include_directories(${target} PUBLIC ${out_root})
endfunction()
