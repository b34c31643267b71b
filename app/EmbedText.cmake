# SPDX-License-Identifier: MIT
# Writes a C++ source defining `const char ${SYMBOL}[]` with the text of ${IN}.
file(READ "${IN}" TEXT)
file(WRITE "${OUT}" "extern const char ${SYMBOL}[];\nconst char ${SYMBOL}[] = R\"__text__(${TEXT})__text__\";\n")
