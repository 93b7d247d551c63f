#pragma once
// Resource texts used as printf formats. The texts come from a file that is
// edited by hand, so each conversion is checked against the argument given
// for it: when the count or a kind does not match, or the text holds a
// conversion we do not format (%n, positional or wide arguments), the raw
// text is shown instead of a misformatted one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "toolbox/ResourceModule.h"

namespace toolbox {

// What a conversion consumes: '*' widths and %d %i %o %u %x %X %c take an
// integer, %e %f %g %a a floating value, %s a text, %p a pointer.
enum class FormatArgKind : uint8_t { kInteger, kFloating, kText, kPointer };

// The arguments a format consumes, in order; nullopt when the format holds
// something that is refused (a lone or unknown conversion, %n, %1$d, %ls,
// widths or precisions above 4096).
std::optional<std::vector<FormatArgKind>> FormatConversions(std::string_view format);

namespace format_detail {

struct Arg {
  FormatArgKind kind = FormatArgKind::kInteger;
  long long integer = 0;  // unsigned values keep their bits
  long double floating = 0;
  std::string_view text;
  const void* pointer = nullptr;
};

template <class T>
Arg MakeArg(const T& v) {
  using D = std::decay_t<T>;
  Arg a;
  if constexpr (std::is_enum_v<D>) {
    a.integer = static_cast<long long>(static_cast<std::underlying_type_t<D>>(v));
  } else if constexpr (std::is_integral_v<D>) {
    a.integer = static_cast<long long>(v);
  } else if constexpr (std::is_floating_point_v<D>) {
    a.kind = FormatArgKind::kFloating;
    a.floating = v;
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    a.kind = FormatArgKind::kText;
    const char* p = v;
    a.text = p ? std::string_view(p) : std::string_view();
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
    a.kind = FormatArgKind::kText;
    a.text = v;
  } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
    a.kind = FormatArgKind::kPointer;
    a.pointer = static_cast<const void*>(v);
  } else {
    static_assert(sizeof(D) == 0, "FormatText: unsupported argument type");
  }
  return a;
}

std::string Format(std::string_view format, const Arg* args, size_t count);

}  // namespace format_detail

// printf-style formatting of a text with checked arguments; answers the text
// itself when the arguments do not fit its conversions.
template <class... Args>
std::string FormatText(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return format_detail::Format(format, nullptr, 0);
  } else {
    const format_detail::Arg a[] = {format_detail::MakeArg(args)...};
    return format_detail::Format(format, a, sizeof...(Args));
  }
}

// The same with the text of string id; empty when there is no such string.
template <class... Args>
std::string FormatResource(int32_t id, const Args&... args) {
  std::optional<std::string> text = LoadResourceString(id);
  if (!text) return {};
  return FormatText(*text, args...);
}

}  // namespace toolbox
