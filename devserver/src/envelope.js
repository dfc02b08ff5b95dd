// The site's answer envelope: {"status", "message", "data"}.
export function ok(res, data = {}, message = '') {
  res.status(200).json({ status: 'success', message, data });
}

export function fail(res, httpStatus, message, data = null) {
  res.status(httpStatus).json({ status: 'error', message, data });
}

// Wraps an async route so a thrown error becomes a 500 envelope, never a crash.
export function route(handler) {
  return (req, res, next) => {
    Promise.resolve(handler(req, res, next)).catch((error) => {
      if (!res.headersSent) fail(res, 500, `Internal error: ${error.message}`);
    });
  };
}
