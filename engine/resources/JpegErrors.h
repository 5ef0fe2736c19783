#pragma once
// libjpeg's errors as a jump back to the setjmp of the caller, and its messages unprinted: the
// JPEG reader and writer both go on from a failed file.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace ImageLib {

struct JpegErrors {
    jpeg_error_mgr pub;
    jmp_buf jump;

    // The error manager to give the library: what fails jumps to jump.
    jpeg_error_mgr* Manager()
    {
        jpeg_std_error(&pub);
        pub.error_exit = Exit;
        pub.output_message = [](j_common_ptr) {};
        return &pub;
    }
    static void Exit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }
};

} // namespace ImageLib
