// Prints its narrow arguments' bytes in hexadecimal, one argument per line, after the code
// page the program runs with: what a program with the UTF-8 manifest receives.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    std::printf("cp=%u\n", GetACP());
    for (int i = 1; i < argc; ++i) {
        for (const char* p = argv[i]; *p != '\0'; ++p) {
            std::printf("%02x", static_cast<unsigned char>(*p));
        }
        std::printf("\n");
    }
    return 0;
}
