#include "library/DropFolder.hpp"

#include "FixedPaths.hpp"

#include <cstring>

namespace DropFolder {

IO::Location location() {
    return IO::Location(FixedPaths::Place(FixedPaths::DropFolder).c_str());
}

Item classify(const IO::Location& file) {
    IO::Location parent = file;
    IO::Name name;
    if (parent.GetLastLocalName(&name) != NoError || parent.DeleteLastLocalName() != NoError ||
        !(parent == location()) || name.Utf8().empty() || name.Utf8() == "." || name.Utf8() == "..")
        return Item::Refused;
    IO::ItemType type = IO::ItemType::Other;
    if (IO::fileSystem.GetItemType(parent, &type) != NoError)
        return Item::Missing;
    if (type != IO::ItemType::Folder)
        return Item::Refused;
    if (IO::fileSystem.GetItemType(file, &type) != NoError)
        return Item::Missing;
    return type == IO::ItemType::File ? Item::File : Item::Refused;
}

bool textHasNoZeroByte(const rapidjson::Value& text) {
    return text.IsString() && std::memchr(text.GetString(), '\0', text.GetStringLength()) == nullptr;
}

} // namespace DropFolder
