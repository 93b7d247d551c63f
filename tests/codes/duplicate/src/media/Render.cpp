namespace {
constexpr long kFileNotFoundErr = -43;  // the same code again, by another name
}
