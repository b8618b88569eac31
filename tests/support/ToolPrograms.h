// Shell programs around the standard tools that tests read text back with: the program
// that gcc makes of a C array or a C string given on standard input, writing its bytes.
#pragma once

namespace quorvel::test {

// Run with the C text on standard input, in a folder of the test's own; they write the
// bytes the array (`data`, `data_len`, as xxd -i names them) or the string stands for.
inline constexpr const char* kCArrayProgram =
    "{ echo '#include <stdio.h>'; cat; echo 'int main(void) { fwrite(data, 1, data_len, "
    "stdout); return 0; }'; } > a.c && gcc -o a a.c && ./a";
inline constexpr const char* kCStringProgram =
    "{ echo '#include <stdio.h>'; echo 'static const char s[] ='; cat; echo '; int main(void) "
    "{ fwrite(s, 1, sizeof s - 1, stdout); return 0; }'; } > s.c && gcc -o s s.c && ./s";

} // namespace quorvel::test
