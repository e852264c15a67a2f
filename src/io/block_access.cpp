// Thin operations over the host's block I/O handle.
#include <cstring>

#include "enwfilter.h"

extern "C" {

int32_t VwBlockRead(BlockHandle *handle, void *buffer, uint16_t count, uint16_t *gotOut)
{
    uint32_t got = 0; // stays 0 when the host reports no count
    int32_t rc = handle->read(handle, buffer, count, &got);
    *gotOut = static_cast<uint16_t>(got);
    return rc == 0 ? VW_OK : VW_ERR_IO;
}

int32_t VwBlockSeek(BlockHandle *handle, int32_t position, uint16_t kind)
{
    return handle->seek(handle, kind, position) == 0 ? VW_OK : VW_ERR_IO;
}

int32_t VwBlockTell(BlockHandle *handle)
{
    uint32_t position = 0;
    if (handle->tell(handle, &position) != 0)
        return VW_ERR_IO;
    return static_cast<int32_t>(position);
}

int32_t VwBlockClose(BlockHandle *handle)
{
    handle->close(handle);
    return VW_OK;
}

static bool is_name_separator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// First by the name as given; then by its last component, the part after
// the separator nearest the end, which may be the whole name or empty.
BlockHandle *VwBlockOpen(BlockHandle *parent, const char *name, uint16_t)
{
    if (name[0] == '\0')
        return VW_BLOCK_FAILED;

    BlockHandle *opened = nullptr;
    if (parent->open(&opened, VW_BLOCK_OPEN_NAME, name, 1) == 0)
        return opened;

    size_t len = std::strlen(name);
    size_t base = len;
    while (base > 0 && !is_name_separator(name[base - 1]))
        --base;

    BaseNameRequest request;
    size_t baseLen = len - base;
    if (baseLen >= sizeof request.BaseName)
        return VW_BLOCK_FAILED;
    std::memset(&request, 0, sizeof request);
    request.Parent = parent;
    std::memcpy(request.BaseName, name + base, baseLen + 1);

    opened = nullptr;
    if (parent->open(&opened, VW_BLOCK_OPEN_BASENAME, &request, 1) == 0)
        return opened;
    return VW_BLOCK_FAILED;
}

} // extern "C"
