// All rendering happens in the web view: there is no server to render on.
export const ssr = false;
export const prerender = false;
