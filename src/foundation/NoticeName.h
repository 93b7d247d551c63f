#pragma once
// The name of a change notice: its number and the type its info points to.
// Senders and receivers agree on the payload through the name, so the
// compiler checks both ends: a notice sent with info of another type, or a
// receiver that reads the info as another type, does not compile.
//
//   inline constexpr NoticeName<const TimeNotice> kNoticeCurrentTime{3001};
//   NotifyDependents(kNoticeCurrentTime, &time);  // time must be a TimeNotice
//   case kNoticeCurrentTime:                      // the name is its number
//     if (const TimeNotice* time = kNoticeCurrentTime.Info(info)) ...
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
  // A received info as this notice's payload (null stays null). Read it only
  // for this notice: another notice's info is of its own type.
  Payload* Info(void* info) const { return static_cast<Payload*>(info); }
  Payload* Info(const void* info) const
    requires std::is_const_v<Payload> || std::is_void_v<Payload>
  {
    return static_cast<Payload*>(const_cast<void*>(info));
  }
};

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
