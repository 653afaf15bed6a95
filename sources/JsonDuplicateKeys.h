#pragma once

// JSON objects of the framework keep the last of two equal keys and say
// nothing; a flow file with a duplicate key is refused instead.

#include <QByteArray>
#include <QString>

// The first key that appears twice in one object of `json` (which must be
// valid JSON, as the parser found it), or an empty string; `offset` gets the
// byte where its second appearance starts.
QString FirstDuplicateKey(const QByteArray &json, int *offset = nullptr);
