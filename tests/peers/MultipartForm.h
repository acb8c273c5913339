#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A multipart/form-data body taken apart the way a strict server would.
struct MultipartForm
{
    struct Part
    {
        QByteArray name;
        QByteArray fileName;    // empty when the part has none
        QByteArray contentType; // empty when the part has none
        QByteArray body;
        bool hasFileName = false;
    };

    QList<Part> parts;
    QString problem; // why the body could not be read; empty when it could

    bool ok() const { return problem.isEmpty(); }

    static MultipartForm parse(const QByteArray &body, const QByteArray &boundary);
    // The boundary parameter of a "multipart/form-data; boundary=…" content type, or empty.
    static QByteArray boundaryOf(const QByteArray &contentType);
};
