// libFuzzer entry for the document decoder: any input either decodes or fails with BsonError;
// a decoded tree re-encodes, and its encoding decodes and re-encodes to the same bytes.
#include "fakedata/bson/bson.h"

#include <cstddef>
#include <cstdint>

using namespace vintrell::fakedata;

namespace {

// Typed reads of every value, so their conversions run on fuzzed payloads too.
void readAll(const BValue &value)
{
    if (const BObject *object = value.AsObject()) {
        for (const auto &[name, member] : *object)
            readAll(*member);
        return;
    }
    if (const BArray *array = value.AsArray()) {
        for (const BValuePtr &element : *array)
            readAll(*element);
        return;
    }
    try {
        (void)value.StringValue();
        (void)value.Int32Value();
        (void)value.Int64Value();
        (void)value.DoubleValue();
    } catch (const BsonError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    BObjectPtr root;
    try {
        root = Bson::Load(bytes);
    } catch (const BsonError &) {
        return 0;
    }
    readAll(*root);
    const QByteArray once = Bson::Serialize(*root);
    const QByteArray twice = Bson::Serialize(*Bson::Load(once));
    if (once != twice)
        __builtin_trap();
    return 0;
}
