# Writes the bytes of a file into a C++ source as an array, for the program to
# carry a copy of a file it is delivered with:
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<array> -DHEADER=<include> -P EmbedTexts.cmake
file(READ "${INPUT}" hex HEX)
get_filename_component(source "${INPUT}" NAME)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# 32 bytes to a line, each as 0xNN.
string(REGEX REPLACE "(................................................................)" "\\1\n"
       hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
     "// Made by the build from ${source}; do not edit.\n"
     "#include \"${HEADER}\"\n\n"
     "const unsigned char ${NAME}[] = {\n${bytes}0x00};\n"
     "const std::size_t ${NAME}Size = ${size};\n")
