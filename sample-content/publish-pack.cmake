# Publishes the sample files of one pack with kel-pack, under a version named after their
# contents: changed media make a new version (versions never change once published), the same
# media publish again as the same version.
#   cmake -DKEL_PACK=… -DTAG=… -DOUT=… -DFILES="a|b|…" -P publish-pack.cmake
string(REPLACE "|" ";" FILES "${FILES}")
set(contents "")
foreach(file IN LISTS FILES)
    file(SHA256 ${file} sha256)
    get_filename_component(name ${file} NAME)
    string(APPEND contents "${name} ${sha256}\n")
endforeach()
string(SHA256 digest "${contents}")
string(SUBSTRING ${digest} 0 12 digest)
execute_process(COMMAND ${KEL_PACK} --tag ${TAG} --version sample-${digest} --out ${OUT} ${FILES}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "kel-pack could not publish the ${TAG} pack")
endif()
# Only the version the manifest names is kept: the others, of media since changed, would only
# grow the tree and what is installed from it.
file(GLOB versions LIST_DIRECTORIES true ${OUT}/${TAG}/sample-*)
foreach(version IN LISTS versions)
    if(NOT version STREQUAL "${OUT}/${TAG}/sample-${digest}")
        file(REMOVE_RECURSE ${version})
    endif()
endforeach()
