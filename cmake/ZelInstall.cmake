# Where an installed Zelmara keeps its files. Every install rule uses these folders (GNUInstallDirs:
# bin, libexec, share... under the prefix), never a path of its own.
include(GNUInstallDirs)

# Helper executables that the programs start live in a folder of their own under libexec. The
# programs find it relative to their own executable, as ZEL_HELPERDIR_FROM_BINDIR (for example
# ../libexec/zelmara), which holds in the build tree (<build>/bin, <build>/libexec/zelmara), in an
# installed prefix and in the Debian package alike.
set(ZEL_INSTALL_HELPERDIR ${CMAKE_INSTALL_LIBEXECDIR}/zelmara)
file(RELATIVE_PATH ZEL_HELPERDIR_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/zelmara)

# The documentation folder bears the package's name, as Debian wants it.
set(ZEL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelmara)

# What is installed goes into one of two packages: "zelmara" (the programs and everything they
# need) unless a rule says otherwise, and "gimp" (the GIMP plug-in, a package of its own so that
# the program does not pull in GIMP's libraries).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME zelmara)

# zel_install_helper(<target>): a helper executable is built into <build>/libexec/zelmara and
# installed into <prefix>/libexec/zelmara. The package's tests check that each one is there.
function(zel_install_helper target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                             ${PROJECT_BINARY_DIR}/${ZEL_INSTALL_HELPERDIR})
  install(TARGETS ${target} RUNTIME DESTINATION ${ZEL_INSTALL_HELPERDIR})
  set_property(GLOBAL APPEND PROPERTY ZEL_HELPERS ${target})
endfunction()

# Folders made by an install are rwxr-xr-x whatever the umask, as a package's must be, and no
# install rule may name an absolute folder: everything lands under the prefix (or the package's root).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION ON)
