#pragma once
// Alt with a character key is a command on this desktop, never typing: it
// runs the mnemonic or shortcut that carries the letter, and where none does
// it does nothing. Qt's text fields insert the character of such a key when
// nothing claimed it (Alt+X in the URL field typed "x"), so the application
// object drops those presses before they reach a text input.
//
// A shortcut or mnemonic that matches has already taken the key by then (Qt
// offers it to the shortcut map first), so only the unclaimed ones are
// dropped. AltGr arrives as a level shift, not as Alt, so characters typed
// with it still go in.

class QEvent;
class QObject;

bool IsUnclaimedAltCharacter(const QObject* receiver, const QEvent* event);
