# vaz_compile_resources(<script.rc> <out.cpp> <out.res> SYMBOL <name> | SECTION <name>
#                       [INCLUDES folder...])
# Compiles a resource script at build time into a blob (<out.res>) and a C++ source carrying it: as the
# arrays <name> and <name>_size (SYMBOL), or in the read-only section <name> (SECTION). Headers and
# pictures that the script reads are tracked through a dependency file.
function(vaz_compile_resources script out_cpp out_res)
  cmake_parse_arguments(PARSE_ARGV 3 RC "" "SYMBOL;SECTION" "INCLUDES")
  if(RC_SYMBOL)
    set(mode --symbol ${RC_SYMBOL})
  elseif(RC_SECTION)
    set(mode --section ${RC_SECTION})
  else()
    message(FATAL_ERROR "vaz_compile_resources: SYMBOL or SECTION is needed")
  endif()
  set(includes)
  foreach(dir ${RC_INCLUDES})
    list(APPEND includes -I ${dir})
  endforeach()
  get_filename_component(script_abs ${script} ABSOLUTE)
  add_custom_command(
    OUTPUT ${out_cpp} ${out_res}
    COMMAND vaz_rc ${includes} -o ${out_res} --cpp ${out_cpp} ${mode} --depfile ${out_cpp}.d ${script_abs}
    DEPENDS vaz_rc ${script_abs}
    DEPFILE ${out_cpp}.d
    COMMENT "Compiling resources ${script}"
    VERBATIM)
endfunction()
