#include "tele/CentreProtocol.h"

namespace talvesk::tele {
namespace {

void walk(std::span<std::uint8_t> b, std::string_view key, int sign) {
  const std::size_t n = b.size(), m = key.size();
  if (m == 0 || n == 0) return;
  auto add = [sign](std::uint8_t& x, char k) {
    x = static_cast<std::uint8_t>(x + sign * static_cast<int>(static_cast<std::uint8_t>(k)));
  };
  if (n < m) {
    for (std::size_t i = 0; i < m; ++i) add(b[i % n], key[i]);
  } else {
    for (std::size_t i = 0; i < n; ++i) add(b[i], key[i % m]);
  }
}

}  // namespace

void keyScramble(std::span<std::uint8_t> bytes, std::string_view key) { walk(bytes, key, 1); }
void keyUnscramble(std::span<std::uint8_t> bytes, std::string_view key) { walk(bytes, key, -1); }

std::string genericStatusText(std::int32_t code) { return "ошибка выполнения, ErrorCode: " + std::to_string(code); }

std::string deviceStatusText(std::int32_t code) {
  switch (code) {
    case -1: return "ошибка выполнения команды";
    case -10: return "неизвестное устройство";
    case -11: return "измерение уже существует";
    case -12: return "сервер занят обработкой команды, пришедшей от этого же устройства";
    case -13: return "неверное имя/пароль устройства";
    default: return genericStatusText(code);
  }
}

std::string itemsStatusText(std::int32_t code) {
  switch (code) {
    case -1: return "ошибка выполнения команды";
    case -2: return "неизвестное сообщение";
    case -3:
    case -5: return "элемент не найден на сервере";
    case -4: return "неверное имя или пароль элемента";
    default: return genericStatusText(code);
  }
}

std::string managersStatusText(std::int32_t code) {
  switch (code) {
    case -1: return "ошибка выполнения команды";
    case -2: return "неизвестная ошибка";
    case -3: return "менеджер не найден";
    case -4: return "менеджер не авторизован";
    case -5: return "объект не найден";
    case -6: return "дневной журнал событий не найден";
    default: return genericStatusText(code);
  }
}

bool cancelCallAnswer(std::int32_t v) {
  if (v >= 0 || v == -19) return true;
  if (v == -20) return false;
  throw CentreError("ошибка при отмене вызова, код ответа: " + std::to_string(v));
}

}  // namespace talvesk::tele
