# CHANGELOG.md must have a section for VERSION, the header's version.
#   cmake -DCHANGELOG=CHANGELOG.md -DVERSION=1.0.0 -P changelog.cmake
string(REPLACE "." "\\." version "${VERSION}")
file(STRINGS "${CHANGELOG}" heading REGEX "^## ${version}( |$)")
if(NOT heading)
  message(FATAL_ERROR "${CHANGELOG} has no section '## ${VERSION}'")
endif()
