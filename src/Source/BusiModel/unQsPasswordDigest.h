#pragma once

#include <QString>

// Passwords a project keeps (the survey's edit password, the project password) are held
// and stored only as a salted one-way digest:
//
//   pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>
//
// PBKDF2-HMAC-SHA256 over the UTF-8 bytes of the password, a random 16-byte salt and a
// 32-byte hash. Files of earlier versions hold the plain password; a text that is not a
// well-formed digest is taken for such a plain password, and no password the user types
// can pass for a digest, because a digest is only ever made here.
//
// Neither the password nor its digest is ever logged or shown.

inline constexpr int QsPasswordIterations = 120000;

// The digest of Password with a new random salt; the empty text for an empty password
// (no password).
QString MakePasswordDigest(const QString &Password);
// A well-formed digest: the prefix, an iteration count within the accepted range, a salt
// of 8 to 64 bytes and a 32-byte hash, both in canonical Base64.
bool IsPasswordDigest(const QString &Stored);
// The stored form of a value read from a file or set through a property: empty stays
// empty, a digest stays as it is, anything else (a plain password) becomes its digest.
QString PasswordToStoredForm(const QString &Value);
// True when Password is the one Stored holds: through the digest, or for a plain value of
// an earlier file by comparing the texts. Both comparisons take the same time whatever
// the place of the first difference. An empty Stored matches only the empty password.
bool CheckPassword(const QString &Password, const QString &Stored);
