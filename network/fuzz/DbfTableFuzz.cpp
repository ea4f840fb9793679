// dBASE tables: a damaged one is refused, never read beyond its bytes.
#include "network/DbfTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DbfTable table;
    if (!table.Parse(std::string(reinterpret_cast<const char *>(data), size)))
        return 0;
    for (uint32_t r = 0; r < table.RecordCount() && r < 64; ++r)
        for (int f = 0; f < int(table.Fields().size()); ++f) {
            (void)table.Text(r, f);
            (void)table.Integer(r, f);
        }
    (void)table.FieldIndex("ID");
    return 0;
}
