#pragma once

// The about box's texts and link targets, in one place for every platform's dialog. The
// version and the two addresses are build settings.
namespace AboutTexts {
constexpr const char* Caption = "About...";
constexpr const char* Title = "QUENDA Modbus Master Library";
constexpr const char* Version = "Version " QUENDA_VERSION_TEXT;
constexpr const char* Author = "QUENDA developers";
constexpr const char* Notice = "Free to use; no warranty.";
constexpr const char* MailText = QUENDA_ABOUT_MAIL;
constexpr const char* MailTarget = "mailto:" QUENDA_ABOUT_MAIL;
constexpr const char* WebText = QUENDA_ABOUT_WEB;
constexpr const char* WebTarget = QUENDA_ABOUT_WEB;
} // namespace AboutTexts
