/**
 * Runs an operation that nobody waits for (a key press, a click, a prefetch
 * that is not shown yet). Its failure is reported on the console exactly as
 * an unhandled rejection would be, and changes nothing else: every operation
 * leaves the page's state consistent when it stops part-way.
 * @param {Promise<unknown> | unknown} operation
 */
export function detached(operation) {
  if (operation instanceof Promise) {
    operation.catch((error) => console.error('uncaught (in promise)', error));
  }
}
