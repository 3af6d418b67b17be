/*
 * Converts between Picture and PNG by way of libpng, and enlarges pictures by whole factors.
 * encode_png collects the file in memory through append_bytes, while read_png reads from disk and
 * has libpng bring the pixels to 8-bit RGB. In both, a libpng fault runs on_png_error, which
 * stores the message and jumps to the function's setjmp, where the libpng structures are freed and
 * an empty result is returned.
 */
#include "tools/doxshot/png.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace doxshot {

namespace {

// libpng reports faults through these; they jump back to the setjmp in the
// caller, so they must not return.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    // The string whose address was given when the libpng structure was created.
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

// Replaces libpng's own handler, which would print the warning on standard error.
void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Given a null flush function, libpng would use its own, which takes the io pointer for a FILE;
// here it is a vector.
void flush_nothing(png_structp /*png*/) {}

// Lets a unique_ptr close the file on each way out of read_png.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::vector<std::uint8_t> encode_png(const Picture& picture, std::string& error) {
    std::vector<std::uint8_t> out;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    if (png == nullptr) {
        error = "cannot start libpng";
        return {};
    }
    png_infop info = png_create_info_struct(png);
    // The null test comes first, so setjmp is reached only with both structures made. A later
    // libpng fault comes back here with a nonzero value.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        if (error.empty()) {
            error = "cannot start libpng";
        }
        return {};
    }
    png_set_write_fn(png, &out, append_bytes, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows lie without padding: at width 640 a row takes 1920 bytes, and row 2 starts at byte
    // 3840.
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
        // libpng takes a non-const row pointer but only reads it.
        auto* row =
            const_cast<std::uint8_t*>(picture.rgb.data() + stride * static_cast<std::size_t>(y));
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Picture read_png(const std::string& path, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path + ": cannot open";
        return {};
    }
    // Kept apart from `error` so that the path can be put before libpng's message.
    std::string png_error;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &png_error, on_png_error, on_png_warning);
    if (png == nullptr) {
        error = "cannot start libpng";
        return {};
    }
    png_infop info = png_create_info_struct(png);
    Picture picture;
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + ": " + (png_error.empty() ? "not a PNG file" : png_error);
        return {};
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    // These requests must stand between png_read_info and png_read_update_info. Expanding turns
    // palette entries into RGB and transparency into an alpha channel, which is then stripped,
    // leaving the 3 bytes a pixel that the stride below counts on.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
    picture.rgb.assign(stride * static_cast<std::size_t>(picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        png_read_row(png, picture.rgb.data() + stride * static_cast<std::size_t>(y), nullptr);
    }
    // Reads on to the file's end mark, so a file cut off after its pixels is still a fault.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

Picture scaled(const Picture& picture, int scale) {
    if (scale == 1) {
        return picture;
    }
    Picture out;
    out.width = picture.width * scale;
    out.height = picture.height * scale;
    out.rgb.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3);
    std::size_t at = 0;
    for (int y = 0; y < out.height; ++y) {
        // Integer division maps `scale` rows to one source row. With a 3 pixel wide source and
        // scale 2, output pixel x 5, y 3 comes from row 1, column 2, which is byte (3 + 2) * 3 =
        // 15.
        const std::size_t source_row =
            static_cast<std::size_t>(y / scale) * static_cast<std::size_t>(picture.width);
        for (int x = 0; x < out.width; ++x) {
            const std::size_t source = (source_row + static_cast<std::size_t>(x / scale)) * 3;
            out.rgb[at++] = picture.rgb[source];
            out.rgb[at++] = picture.rgb[source + 1];
            out.rgb[at++] = picture.rgb[source + 2];
        }
    }
    return out;
}

}  // namespace doxshot
