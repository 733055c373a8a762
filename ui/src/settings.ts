// Fixed when the page is built (VITE_SITE_URL, VITE_SUPPORT_URL).
function withoutTrailingSlash(url: string): string {
  return url.replace(/\/+$/, '');
}

export const SITE_URL = withoutTrailingSlash(import.meta.env.VITE_SITE_URL || 'https://vandel.site');
export const SUPPORT_URL = import.meta.env.VITE_SUPPORT_URL || 'https://vandel.site/suporte';
