/*
 * Writes a packed UYVY picture into the target buffer. A layout with other than three planes gets
 * the bytes copied up to the smaller of the two sizes. A three-plane layout is first checked
 * against the picture's rows and the buffer's size, then filled with the luminance plane row by
 * row, and each chroma row from one or two source rows. SSE2 paths handle whole blocks and scalar
 * loops handle the rest, giving the same bytes.
 */
#include "devices/dvrUyvyPlanes.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One byte past a plane's last row, offset + stride x rows: offset 0, stride 640 and 480 rows end
// at 307200, which must not pass the buffer's size.
std::size_t planeEnd(const dvrPlaneLayout& layout, int plane) {
    return layout.offset[plane] +
           static_cast<std::size_t>(layout.stride[plane]) * static_cast<std::size_t>(layout.rows[plane]);
}

// The luminance of one row.
void lumaRow(const std::uint8_t* in, std::uint8_t* y, int width) {
    // Each pixel pair is stored as U, Y, V, Y, so the luminance is every odd byte. The SSE2 loop
    // takes 16 pixels (32 bytes) at a time, shifts each 16-bit lane right by 8 to keep its Y, and
    // packs the lanes to bytes; the scalar loop does the remaining width % 16 pixels.
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x),
                         _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
#endif
    for (; x < width; ++x)
        y[x] = in[2 * x + 1];
}

// The chroma of one row, or the rounded-up average of two rows (below may equal in).
void chromaRow(const std::uint8_t* in, const std::uint8_t* below, std::uint8_t* u, std::uint8_t* v, int pairs,
               int chromaWidth) {
    // U is at byte 4 x pair and V at 4 x pair + 2. The SSE2 loop masks out the Y bytes of 8 pairs
    // per row and averages the two rows with _mm_avg_epu8, which rounds as (a + b + 1) >> 1 just
    // like the scalar loop (100 and 103 give 102), then splits the U, V bytes into the two planes.
    int pair = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i zero = _mm_setzero_si128();
    for (; pair + 8 <= pairs; pair += 8) {
        const std::uint8_t* at = in + 4 * pair;
        const std::uint8_t* under = below + 4 * pair;
        __m128i upper = _mm_packus_epi16(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), low),
                                         _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), low));
        __m128i lower =
            _mm_packus_epi16(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(under)), low),
                             _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(under + 16)), low));
        const __m128i chroma = _mm_avg_epu8(upper, lower); // U, V, U, V, ...
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + pair), _mm_packus_epi16(_mm_and_si128(chroma, low), zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + pair), _mm_packus_epi16(_mm_srli_epi16(chroma, 8), zero));
    }
#endif
    for (; pair < pairs; ++pair) {
        u[pair] = static_cast<std::uint8_t>((in[4 * pair] + below[4 * pair] + 1) >> 1);
        v[pair] = static_cast<std::uint8_t>((in[4 * pair + 2] + below[4 * pair + 2] + 1) >> 1);
    }
    // An odd width's last column has no pair of its own and repeats its neighbour.
    for (; pair < chromaWidth; ++pair) {
        // Width 5 gives 2 pairs and 3 chroma columns, so column 2 copies column 1; width 1 has no
        // pair and gets 128.
        u[pair] = pair > 0 ? u[pair - 1] : 128;
        v[pair] = pair > 0 ? v[pair - 1] : 128;
    }
}

} // namespace

bool dvrUyvyPlanes::write(const std::uint8_t* uyvy, std::size_t bytes, const dvrFrameBuffer& target) {
    if (target.isEmpty() || !uyvy || target.width < 1 || target.height < 1)
        return false;
    const int width = target.width;
    const int height = target.height;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 2;
    const dvrPlaneLayout& layout = target.layout;
    if (layout.count != 3) {
        std::memcpy(target.data, uyvy, std::min(bytes, target.size));
        return true;
    }
    const int chromaWidth = (width + 1) / 2;
    // Chroma planes with as many rows as the picture get one chroma row per source row; any other
    // count is taken as 4:2:0, where height 5 needs (5 + 1) / 2 = 3 chroma rows.
    const bool halved = layout.rows[1] != height;
    const int chromaRows = halved ? (height + 1) / 2 : height;
    if (bytes < rowBytes * static_cast<std::size_t>(height) || layout.stride[0] < width || layout.rows[0] != height)
        return false;
    for (int plane = 0; plane < 3; ++plane)
        if (planeEnd(layout, plane) > target.size)
            return false;
    for (int plane = 1; plane < 3; ++plane)
        if (layout.stride[plane] < chromaWidth || layout.rows[plane] != chromaRows)
            return false;

    for (int row = 0; row < height; ++row)
        lumaRow(uyvy + static_cast<std::size_t>(row) * rowBytes,
                target.data + static_cast<std::size_t>(row) * static_cast<std::size_t>(layout.stride[0]), width);
    for (int chromaRowNumber = 0; chromaRowNumber < chromaRows; ++chromaRowNumber) {
        const int row = halved ? 2 * chromaRowNumber : chromaRowNumber;
        // The last row of an odd height has nobody to share with.
        const int belowRow = halved ? std::min(row + 1, height - 1) : row;
        chromaRow(uyvy + static_cast<std::size_t>(row) * rowBytes, uyvy + static_cast<std::size_t>(belowRow) * rowBytes,
                  target.data + layout.offset[1] +
                      static_cast<std::size_t>(chromaRowNumber) * static_cast<std::size_t>(layout.stride[1]),
                  target.data + layout.offset[2] +
                      static_cast<std::size_t>(chromaRowNumber) * static_cast<std::size_t>(layout.stride[2]),
                  width / 2, chromaWidth);
    }
    return true;
}
