"""Where the installed libquenda.so is. This placeholder records nothing; cmake --install
replaces it with the path of the library it installs."""
LIBRARY = None
