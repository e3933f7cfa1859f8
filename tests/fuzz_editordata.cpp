// libFuzzer target for the readers of VS Code's editor metadata: data that
// another program put on the clipboard, read within the block's size. The
// sanitizers catch any read past it; a result must not depend on bytes past
// the pickle's own payload.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "editordata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EditorDataSaysWholeLine(data, size);
    EditorDataSaysSeveralCursors(data, size);
    WebCustomDataSaysSeveralCursors(data, size);
    const bool says = WebCustomDataSaysWholeLine(data, size);
    // Blocks come rounded up: bytes after the data change nothing.
    std::vector<unsigned char> larger(data, data + size);
    larger.resize(size + 7, 0xFF);
    if (says && !WebCustomDataSaysWholeLine(larger.data(), larger.size())) std::abort();
    return 0;
}
