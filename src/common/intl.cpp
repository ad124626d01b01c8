#include "intl.h"

#include "vmarc.h"

namespace plovik {

const char kTextDomain[] = "plovik";

namespace {
Translator g_translator;
}

void SetTranslator(const Translator &translator) { g_translator = translator; }

// An empty msgid would give the catalog's header.
std::string Tr(const char *msgid) {
    return g_translator.one && *msgid ? g_translator.one(msgid) : std::string(msgid);
}

std::string TrN(const char *one, const char *many, unsigned long n) {
    if (g_translator.plural)
        return g_translator.plural(one, many, n);
    return n == 1 ? one : many;
}

// The library's texts are ASCII, so they are UTF-8 msgids as they stand.
std::string LibraryMessage(int rc) { return Tr(vma_strerror(rc)); }

}  // namespace plovik
