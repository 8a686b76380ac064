// The application title rule.
#include "AppTitle.h"

#include "Text.h"

std::u16string TitleFromModulePath(std::u16string_view path,
                                   const std::function<std::u16string(std::u16string_view)>& lower)
{
  std::u16string_view name = path.substr(path.find_last_of(u'\\') + 1);
  name = name.substr(0, name.find(u'.'));
  if (name.empty())
    return {};
  // A first character outside the basic plane is a surrogate pair: keep both halves.
  const std::size_t first = CharacterLength(name, 0);
  return std::u16string(name.substr(0, first)) + lower(name.substr(first));
}
