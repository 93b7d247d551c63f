#pragma once
// The name of a change notice: its number and the type its info points to.
// Senders and receivers agree on the payload through the name, so the
// compiler checks both ends: a notice sent with info of another type, or a
// receiver that reads the info as another type, does not compile.
//
//   inline constexpr NoticeName<const TimeNotice> kNoticeCurrentTime{3001};
//   NotifyDependents(kNoticeCurrentTime, &time);  // time must be a TimeNotice
//   case kNoticeCurrentTime:                      // the name is its number
//     if (const TimeNotice* time = NoticePayload<kNoticeCurrentTime>(reason, info)) ...
//
// A receiver reads a payload only through NoticePayload: its type comes from
// the name (NoticeTraits), and it is handed over only when the reason is that
// name's number, so one notice's info is never read as another's (under
// another reason it is null).
//
// The payload is const when the dependents only read it, and void for a
// notice that carries no info. A name converts to its number, so it stands
// in case labels and comparisons with a received reason.
#include <type_traits>

template <class Payload>
struct NoticeName {
  using PayloadType = Payload;
  long number;

  constexpr operator long() const { return number; }
};

// What a notice's name fixes at compile time: its number and its payload.
template <auto Name>
struct NoticeTraits {
  using Payload = typename decltype(Name)::PayloadType;
  static constexpr long number = Name.number;
};

// The info of a received notice as the payload of the first of Names whose
// number is the reason; null when the reason is none of them (or the info is
// null). Names listed together carry one payload type.
template <auto Name, auto... More>
  requires(std::is_same_v<typename NoticeTraits<Name>::Payload, typename NoticeTraits<More>::Payload> && ...)
typename NoticeTraits<Name>::Payload* NoticePayload(long reason, void* info) {
  using Payload = typename NoticeTraits<Name>::Payload;
  if (reason != Name.number && ((reason != More.number) && ...)) return nullptr;
  return static_cast<Payload*>(info);
}
// The same from a read-only info, for notices whose payload is read-only.
template <auto Name, auto... More>
  requires std::is_const_v<typename NoticeTraits<Name>::Payload> &&
           (std::is_same_v<typename NoticeTraits<Name>::Payload, typename NoticeTraits<More>::Payload> && ...)
typename NoticeTraits<Name>::Payload* NoticePayload(long reason, const void* info) {
  return NoticePayload<Name, More...>(reason, const_cast<void*>(info));
}

// Whether a Q* may be sent as the info of a notice whose payload is P: a P
// (or a class derived from it); only an untyped pointer for a notice
// without a typed payload.
template <class Q, class P>
concept NoticePayloadOf = (std::is_void_v<P> ? std::is_void_v<Q> : std::is_convertible_v<Q*, P*>);

// The info pointer a sender hands on for a named notice.
template <class P>
void* NoticeInfoPointer(std::type_identity_t<P*> info) {
  return const_cast<std::remove_const_t<P>*>(info);
}
