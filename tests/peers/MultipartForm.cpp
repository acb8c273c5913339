/*
 * Splits a multipart/form-data body into named parts and stops at the first thing a strict reader
 * would refuse. parse walks the body from one delimiter to the next and reads each part's headers
 * line by line. On any deviation it stores a message in problem and returns the parts it has
 * collected so far. boundaryOf extracts the boundary from the content type so that parse can use
 * it.
 */
#include "MultipartForm.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The value of `parameter="…"` in a header value, or nothing.
std::optional<QByteArray> quotedParameter(const QByteArray &value, const QByteArray &parameter)
{
    // The parameter must follow "; " exactly and be quoted. "; name=\"" does not match inside ";
    // filename=\"", because there "file" comes between the "; " and "name".
    const QByteArray key = "; " + parameter + "=\"";
    const qsizetype start = value.indexOf(key);
    if (start < 0)
        return std::nullopt;
    const qsizetype valueStart = start + key.size();
    const qsizetype end = value.indexOf('"', valueStart);
    if (end < 0)
        return std::nullopt;
    return value.mid(valueStart, end - valueStart);
}

}

QByteArray MultipartForm::boundaryOf(const QByteArray &contentType)
{
    // Only this exact spelling with one space is recognised. Everything after it, including any
    // quotes or later parameters, becomes the boundary.
    const QByteArray prefix = "multipart/form-data; boundary=";
    if (!contentType.startsWith(prefix))
        return {};
    return contentType.mid(prefix.size());
}

MultipartForm MultipartForm::parse(const QByteArray &body, const QByteArray &boundary)
{
    MultipartForm form;
    if (boundary.isEmpty()) {
        form.problem = u"no boundary"_s;
        return form;
    }
    const QByteArray opening = "--" + boundary + "\r\n";
    // Every later delimiter begins with the CR LF that ends the previous part, so that CR LF never
    // becomes part of a body.
    const QByteArray delimiter = "\r\n--" + boundary;
    if (!body.startsWith(opening)) {
        form.problem = u"the body does not open with the boundary"_s;
        return form;
    }
    qsizetype position = opening.size();
    for (;;) {
        // For example, with boundary "b", the body "--b\r\nH\r\n\r\nX\r\n--b--\r\n" gives the part
        // text "H\r\n\r\nX", and position moves past "\r\n--b".
        const qsizetype next = body.indexOf(delimiter, position);
        if (next < 0) {
            form.problem = u"a part is not closed by the boundary"_s;
            return form;
        }
        const QByteArray raw = body.mid(position, next - position);
        const qsizetype headEnd = raw.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            form.problem = u"a part has no header end"_s;
            return form;
        }
        Part part;
        for (const QByteArray &line : raw.left(headEnd).split('\n')) {
            const QByteArray header = line.trimmed();
            if (header.startsWith("Content-Disposition: form-data")) {
                const std::optional<QByteArray> name = quotedParameter(header, "name");
                if (!name) {
                    form.problem = u"a part has no name"_s;
                    return form;
                }
                part.name = *name;
                if (const std::optional<QByteArray> fileName = quotedParameter(header, "filename")) {
                    part.fileName = *fileName;
                    part.hasFileName = true;
                }
            } else if (header.startsWith("Content-Type: ")) {
                // 14 is the length of "Content-Type: ", so the value keeps everything after that
                // space.
                part.contentType = header.mid(14);
            } else {
                form.problem = u"unexpected part header: "_s + QString::fromUtf8(header);
                return form;
            }
        }
        if (part.name.isEmpty()) {
            form.problem = u"a part has no Content-Disposition"_s;
            return form;
        }
        // The +4 skips the blank line, so the body runs up to the CR LF before the delimiter but
        // does not include it.
        part.body = raw.mid(headEnd + 4);
        form.parts.append(part);
        position = next + delimiter.size();
        // The closing delimiter must be followed by exactly "--\r\n". An epilogue or a missing
        // final CR LF falls through to the failure below.
        if (body.mid(position) == "--\r\n")
            return form;
        if (body.mid(position, 2) != "\r\n") {
            form.problem = u"the boundary is followed by neither CR LF nor the closing hyphens"_s;
            return form;
        }
        position += 2;
    }
}
