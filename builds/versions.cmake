# The seven builds of the add-on. One row per host version:
#   host version | API version word | release | minimum macOS of the real bundle
set(ZUL_BUILD_TABLE
  "18|0x120001|18000|10.7"
  "19|0x130001|19000|10.10"
  "20|0x140001|20000|10.10"
  "21|0x150001|21000|10.10"
  "23|0x170001|23000|10.10"
  "24|0x180002|24000|10.10"
  "25|0x190001|25000|10.10"
)

# ZUL_VERSIONS (a list, empty for all) builds only some of them, for quicker development;
# the reference build 23 is always among them (benchmarks and fuzz targets use it).
set(ZUL_VERSIONS "" CACHE STRING "Host versions to build (empty: all seven)")
if(ZUL_VERSIONS AND NOT "23" IN_LIST ZUL_VERSIONS)
  list(APPEND ZUL_VERSIONS 23)
endif()

set(ZUL_HOST_VERSIONS "")
foreach(_row IN LISTS ZUL_BUILD_TABLE)
  string(REPLACE "|" ";" _fields "${_row}")
  list(GET _fields 0 _version)
  if(ZUL_VERSIONS AND NOT _version IN_LIST ZUL_VERSIONS)
    continue()
  endif()
  list(GET _fields 1 _word)
  list(GET _fields 2 _release)
  list(GET _fields 3 _macos)
  list(APPEND ZUL_HOST_VERSIONS ${_version})
  set(ZUL_API_WORD_${_version} ${_word})
  set(ZUL_API_RELEASE_${_version} ${_release})
  set(ZUL_MIN_MACOS_${_version} ${_macos})
endforeach()

# The compile definitions that select one host version for a target.
function(zul_version_definitions target scope version)
  target_compile_definitions(${target} ${scope}
    ZUL_HOST_VERSION=${version}
    ZUL_API_VERSION_WORD=${ZUL_API_WORD_${version}}
    ZUL_API_RELEASE=${ZUL_API_RELEASE_${version}})
endfunction()
