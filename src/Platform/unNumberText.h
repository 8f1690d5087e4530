#pragma once

#include <QString>
#include <QStringView>

// The program's one number text, independent of the locale.
//
// FloatToStr writes the general format with 15 significant digits: fixed notation while
// the value has at most 15 digits before the point and is at least 1e-5 in magnitude,
// otherwise the exponent form with the shortest mantissa ("1E20", "1.5E-6"); not-a-number
// and the infinities are "NAN", "INF" and "-INF". Stored and shown numbers go through it,
// never through QString::number or printf's %g.
QString FloatToStr(double value);
// The same general format with another number of significant digits (1 to 17).
QString FloatToStrG(double value, int significantDigits);
// FloatToStr's text with an exponent form ("1.5E-6", "1E20") written out in plain decimals,
// as the expression calculator's number literals need; NAN and INF stay as they are.
QString FloatToPlainStr(double Value);

// Reads what FloatToStr writes and the usual forms around it: blanks around the number,
// a leading "+" or "-", "." as the decimal point whatever the locale, "e" or "E" with an
// optional sign, and "NAN", "INF", "+INF", "-INF" in any case. No digit groups, no ",".
bool TryStrToFloat(QStringView text, double &value);
double StrToFloatDef(const QString &text, double fallback);
// Raises EConvertError ("'x' is not a valid floating point value") when the text is no number.
double StrToFloat(const QString &text);

// Whole numbers in decimal, with an optional sign and blanks around them.
bool TryStrToInt(QStringView text, int &value);
int StrToIntDef(const QString &text, int fallback);
